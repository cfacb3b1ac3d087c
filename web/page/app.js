// The page as the site ships it.
import { startPage } from './start.js';

startPage();
